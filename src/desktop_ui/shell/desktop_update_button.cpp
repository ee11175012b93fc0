#include "desktop_ui/shell/desktop_update_button.h"

#include "core/async/async.h"
#include "core/config/app_config.h"
#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QCoro/QCoroProcess>

namespace vel::shell {

namespace {
QCoro::Task<DesktopUpdateButton::Result> runScript(QString program, QStringList arguments) {
    DesktopUpdateButton::Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    auto start = qCoro(process).start(program, arguments);
    result.started = co_await std::move(start);
    if (!result.started) co_return result;
    auto finish = qCoro(process).waitForFinished(std::chrono::minutes(30));
    co_await std::move(finish);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    co_return result;
}
} // namespace

QString DesktopUpdateButton::defaultScriptPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velora_update.sh"));
}

std::optional<QString> DesktopUpdateButton::readyHashOf(const QString &output) {
    static const QRegularExpression hex(QStringLiteral("^[a-fA-F0-9]{64}$"));
    const QString text = output.trimmed();
    if (hex.match(text).hasMatch()) return text;
    return std::nullopt;
}

DesktopUpdateButton::DesktopUpdateButton(QWidget *parent, QString scriptPath, Runner runner)
    : DesktopSidebarItem(kit::loc(QStringLiteral("shell_update_restart")), QStringLiteral("update"), parent),
      _scriptPath(scriptPath.isEmpty() ? defaultScriptPath() : std::move(scriptPath)),
      _runner(runner ? std::move(runner) : Runner(runScript)) {
    setObjectName(QStringLiteral("SidebarUpdate"));
    setCompact(true);
    setIconRole(AppColorRole::offlineIndicatorTint);
    connect(this, &QAbstractButton::clicked, this, [this] {
        auto job = install();
        async::detach(std::move(job), QStringLiteral("Update install"));
    });
    refreshLook();
    // The script is looked for once; without it the feature stays off for the whole run.
    if (QFileInfo(_scriptPath).isFile()) {
        _timer = new QTimer(this);
        _timer->setInterval(kCheckIntervalMs);
        connect(_timer, &QTimer::timeout, this, [this] {
            auto job = check();
            async::detach(std::move(job), QStringLiteral("Update check"));
        });
        _timer->start();
        QTimer::singleShot(0, this, [this] {
            auto job = check();
            async::detach(std::move(job), QStringLiteral("Update check"));
        });
    }
}

DesktopUpdateButton::~DesktopUpdateButton() { *_alive = false; }

QSize DesktopUpdateButton::sizeHint() const { return QSize(36, 36); }

QStringList DesktopUpdateButton::arguments(const QString &action, const std::optional<QString> &hash) const {
    QStringList args{QStringLiteral("--action"), action, QStringLiteral("--manifest-url"),
                     AppConfig::current().webApiOrigin + QStringLiteral("/downloads/linux/latest.json")};
    if (hash) args << QStringLiteral("--ready-hash") << *hash;
    return args;
}

void DesktopUpdateButton::setInteractive(bool enabled) {
    _interactive = enabled;
    refreshLook();
}

void DesktopUpdateButton::refreshLook() {
    setVisible(_readyHash.has_value());
    setEnabled(_interactive && !_busy);
}

QCoro::Task<> DesktopUpdateButton::check() {
    if (_busy) co_return;
    _busy = true;
    refreshLook();
    const std::shared_ptr<bool> alive = _alive;
    Result r;
    try {
        auto run = _runner(_scriptPath, arguments(QStringLiteral("check"), std::nullopt));
        r = co_await std::move(run);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive) co_return;
    if (!r.started) logger().warning(QStringLiteral("Update check: the update script could not be started"));
    else if (r.exitCode == 0) _readyHash = readyHashOf(r.output);
    _busy = false;
    refreshLook();
}

QCoro::Task<> DesktopUpdateButton::install() {
    if (_busy || !_readyHash) co_return;
    _busy = true;
    refreshLook();
    const std::shared_ptr<bool> alive = _alive;
    bool ok = false;
    try {
        auto run = _runner(_scriptPath, arguments(QStringLiteral("install"), _readyHash));
        const Result r = co_await std::move(run);
        ok = r.started && r.exitCode == 0;
        if (r.started && r.exitCode != 0)
            logger().warning(QStringLiteral("Update failed with exit code %1").arg(r.exitCode));
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Update failed: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive) co_return;
    if (!ok) kit::CustomOverlaySnackbar::showError(this, kit::loc(QStringLiteral("shell_update_failed")));
    _busy = false;
    refreshLook();
}

} // namespace vel::shell
