#pragma once

#include "platform/tray/tray_icon.h"

#include <QIcon>
#include <QObject>
#include <memory>
#include <vector>

class QImage;
class QMenu;
class QSystemTrayIcon;

namespace host {

// The tray icon of this desktop: the toolkit's tray icon with a two-command menu.
class QtTrayIcon : public QObject, public vel::TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon(const QIcon &icon, const vel::TrayMenuTexts &texts, QObject *parent = nullptr);
    ~QtTrayIcon() override;

    // The icon the tray shows (the program's icon comes after the window's first frame).
    void setIcon(const QIcon &icon);
    bool ensure(bool reRegister) override;
    void remove() override;

    QMenu *menu() const { return _menu.get(); }

private:
    std::unique_ptr<QMenu> _menu;
    QSystemTrayIcon *_tray = nullptr;
};

// The program's icon, drawn at every size it is asked for.
QIcon appIcon();
// Its pictures at the sizes the icon holds, drawn on any thread; appIconFrom makes the icon of
// them on the main thread.
std::vector<QImage> appIconImages();
QIcon appIconFrom(const std::vector<QImage> &images);

} // namespace host
