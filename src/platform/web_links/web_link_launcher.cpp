/*
 * Checks a link strictly and hands it to the desktop. open() and openMail() differ only in their
 * check; a refused link is logged and answered at once, an accepted one goes to hand(). The answer
 * can therefore come before the call returns or much later, when the opener program exits.
 */
#include "platform/web_links/web_link_launcher.h"

#include "core/utils/logger/logger.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

namespace vel {

// The program is looked up once, so a later change of the search path goes unnoticed.
WebLinkLauncher::WebLinkLauncher(QObject *parent)
    : QObject(parent), _program(QStandardPaths::findExecutable(QStringLiteral("xdg-open"))) {}

bool WebLinkLauncher::isWebLink(const QString &url) {
    // Strict parsing refuses malformed text instead of repairing it. QUrl lowers the scheme, so
    // "HTTPS" passes too.
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && !u.host().isEmpty() &&
            (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http"));
}

bool WebLinkLauncher::isMailLink(const QString &url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("mailto") || u.hasQuery() || u.hasFragment()) return false;
    const QString address = u.path();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Text is needed on both sides of a single "@": in a path of 3 characters it may stand only at
    // index 1. A comma would separate several recipients.
    return at > 0 && at < address.size() - 1 && address.indexOf(QLatin1Char('@'), at + 1) < 0 &&
            !address.contains(QLatin1Char('/')) && !address.contains(QLatin1Char(','));
}

void WebLinkLauncher::open(const QString &url, std::function<void(bool)> done) {
    if (!isWebLink(url)) {
        logger().warning(QStringLiteral("A link that is not a web link was not opened"));
        done(false);
        return;
    }
    hand(url, std::move(done));
}

void WebLinkLauncher::openMail(const QString &url, std::function<void(bool)> done) {
    if (!isMailLink(url)) {
        logger().warning(QStringLiteral("A link that is not a mail address was not opened"));
        done(false);
        return;
    }
    hand(url, std::move(done));
}

void WebLinkLauncher::hand(const QString &url, std::function<void(bool)> done) {
    if (_program.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
        if (!opened) logger().warning(QStringLiteral("No program could be started for a link"));
        done(opened);
        return;
    }
    // As a child of the launcher the process is deleted with it, and an answer still pending is
    // then not given.
    auto *process = new QProcess(this);
    // Both handlers below copy the lambda, so the callback sits behind a shared pointer. The first
    // one to run takes it out, and a later one finds it empty.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto finish = [process, answer](bool ok) {
        process->deleteLater();
        if (!*answer) return;
        auto callback = std::move(*answer);
        *answer = {};
        if (!ok) logger().warning(QStringLiteral("The link opener could not open a link"));
        callback(ok);
    };
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        // After a failed start no finished signal follows. Other errors, such as a crash, are left
        // to the finished handler, where the exit status reports them.
        if (error == QProcess::FailedToStart) finish(false);
    });
    connect(process, &QProcess::finished, this,
            [finish](int code, QProcess::ExitStatus status) { finish(status == QProcess::NormalExit && code == 0); });
    // The opener may stay attached to a browser for hours, and its output would otherwise collect
    // in this process.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(_program, {QUrl(url, QUrl::StrictMode).toString(QUrl::FullyEncoded)});
}

} // namespace vel
