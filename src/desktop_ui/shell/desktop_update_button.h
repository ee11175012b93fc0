#pragma once

// The update button above the profile menu. The program updates itself through an update script
// installed beside it ("velora_update.sh"). At start and every 6 hours the button asks the script
// whether an update is ready ("--action check"): a ready update is named by exactly 64 hex digits
// on the script's standard output. The button stays invisible until then; a click hands the
// ready update back to the script for installation ("--action install --ready-hash <hash>").
// Without the script the feature is off for the whole run.

#include "desktop_ui/shell/desktop_sidebar.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace vel::shell {

class DesktopUpdateButton : public DesktopSidebarItem {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 6 * 60 * 60 * 1000;

    struct Result {
        int exitCode = -1;
        QString output;
        bool started = false;
    };
    // Runs the script with the arguments; tests give their own runner.
    using Runner = std::function<QCoro::Task<Result>(QString program, QStringList arguments)>;

    // scriptPath empty: the script beside the running program.
    explicit DesktopUpdateButton(QWidget *parent = nullptr, QString scriptPath = {}, Runner runner = {});
    ~DesktopUpdateButton() override;

    static QString defaultScriptPath();
    // The ready update's name when output is exactly 64 hex digits around white space.
    static std::optional<QString> readyHashOf(const QString &output);

    void setInteractive(bool enabled);
    std::optional<QString> readyHash() const { return _readyHash; }
    bool busy() const { return _busy; }
    bool featureOn() const { return _timer != nullptr; }
    QString scriptPath() const { return _scriptPath; }
    QCoro::Task<> check();
    QCoro::Task<> install();
    QSize sizeHint() const override;

private:
    QStringList arguments(const QString &action, const std::optional<QString> &hash) const;
    void refreshLook();
    QString _scriptPath;
    Runner _runner;
    QTimer *_timer = nullptr;
    bool _busy = false;
    bool _interactive = true;
    std::optional<QString> _readyHash;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::shell
