#pragma once

// The last button of the sidebar opens a small menu rising above it: settings, statistics, a
// synchronisation command with a running indicator, and log out. The menu reports the chosen
// action once it has closed; the synchronisation command is run by the menu itself, which stays
// open meanwhile.

#include "desktop_ui/shell/desktop_sidebar.h"

#include <QPointer>
#include <QRect>
#include <memory>

namespace vel {
class SyncService;
namespace kit {
class PopupRoute;
}
} // namespace vel

namespace vel::shell {

class DesktopProfileMenuButton : public DesktopSidebarItem {
    Q_OBJECT
public:
    explicit DesktopProfileMenuButton(QWidget *parent = nullptr);
    ~DesktopProfileMenuButton() override;
    // The service whose runs the menu starts and whose state it shows: when sync keeps failing,
    // the button carries a red mark and the menu's synchronisation row says so.
    void setSyncService(SyncService *sync);
    bool showsSyncFailing() const { return _syncFailing; }
    void setInteractive(bool enabled);
    bool menuOpen() const { return _menuOpen; }
    bool syncRequested() const { return *_syncRequested; }
    QWidget *menu() const;

    // The menu's rectangle in an overlay of that size for an item whose top-left corner is at:
    // 240 wide, wider for content that needs it.
    static QRect placement(QSize overlay, QPoint itemCorner, int contentHeight, int contentWidth = 240);

    void showMenu();
    // An action whose screen is not there yet: its row stays disabled, its tooltip says why.
    void setActionAvailable(DesktopProfileAction action, bool available, const QString &why = {});

Q_SIGNALS:
    void action(DesktopProfileAction action);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void requestSync(QWidget *row);
    void setSyncFailing(bool failing);
    void refresh();
    SyncService *_sync = nullptr;
    int _failingListener = 0;
    bool _syncFailing = false;
    bool _interactive = true;
    bool _menuOpen = false;
    std::shared_ptr<bool> _syncRequested = std::make_shared<bool>(false);
    QPointer<kit::PopupRoute> _route;
    std::vector<std::pair<DesktopProfileAction, QString>> _unavailable;
};

} // namespace vel::shell
