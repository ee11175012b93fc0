#pragma once

// The desktop frame of the signed-in home: a fixed 64-pixel navigation sidebar at the left edge
// ("New task", the six destinations, the update button and the profile menu) and the content
// beside it. The sidebar holds no decisions of its own: the home screen tells it what to mark
// and whether navigation is allowed, and carries out what it reports.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/theme/app_color_role.h"

class QVBoxLayout;
class QVariantAnimation;

namespace vel::shell {

enum class DesktopSidebarDestination { tasks, calendar, boards, employees, search, education, profile };
QString destinationName(DesktopSidebarDestination d);

enum class DesktopProfileAction { settings, statistics, logout };

// One square sidebar button: the tooltip is its label; a missing action disables it.
class DesktopSidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    DesktopSidebarItem(QString label, QString icon, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setAccent(bool accent);
    void setCompact(bool compact);
    void setKeepDisabledBackground(bool keep);
    bool keepsDisabledBackground() const { return _keep; }
    // An icon drawn in a colour role of its own instead of the state's; a theme without the role
    // leaves the state's colour.
    void setIconRole(AppColorRole role);
    QString label() const { return _label; }
    QString icon() const { return _icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString _label, _icon;
    bool _selected = false, _accent = false, _compact = false, _keep = false, _hover = false;
    std::optional<AppColorRole> _iconRole;
};

class DesktopUpdateButton;
class DesktopProfileMenuButton;

class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSidebar(QWidget *parent = nullptr);

    void setSelectedDestination(DesktopSidebarDestination d);
    DesktopSidebarDestination selectedDestination() const { return _selected; }
    void setInteractive(bool interactive);
    bool interactive() const { return _interactive; }
    void setNewTaskEnabled(bool enabled); // false while several tasks are chosen
    void setKeepDisabledBackground(bool keep);
    // A destination whose screen is not there yet: its item stays disabled, and its tooltip
    // says why after the label.
    void setDestinationAvailable(DesktopSidebarDestination d, bool available, const QString &why = {});

    DesktopSidebarItem *newTaskItem() const { return _newTask; }
    DesktopSidebarItem *item(DesktopSidebarDestination d) const;
    DesktopUpdateButton *updateButton() const { return _update; }
    DesktopProfileMenuButton *profileButton() const { return _profile; }

    void retranslate();

Q_SIGNALS:
    void destinationSelected(DesktopSidebarDestination d);
    void newTaskRequested();
    void profileAction(DesktopProfileAction action);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    DesktopSidebarDestination _selected = DesktopSidebarDestination::tasks;
    bool _interactive = true, _newTaskEnabled = true, _keep = false;
    DesktopSidebarItem *_newTask;
    std::vector<std::pair<DesktopSidebarDestination, DesktopSidebarItem *>> _items;
    DesktopUpdateButton *_update;
    DesktopProfileMenuButton *_profile;
    std::vector<std::pair<DesktopSidebarDestination, QString>> _unavailable;
};

// The side panels beside a page's content are 320 wide; the content keeps at least 360 of a
// page's width, and a page narrower than both together lets its side panels give way.
inline constexpr int kSidePanelWidth = 320;
inline constexpr int kMainContentMinWidth = 360;
inline bool sidePanelsGiveWay(int pageWidth) { return pageWidth < kSidePanelWidth + kMainContentMinWidth; }

// A side panel that slides out to the left when collapsed (200 ms, at once under reduced
// motion). While collapsed it takes no pointer and no keyboard focus.
class DesktopCollapsibleSidebar : public QWidget {
    Q_OBJECT
public:
    DesktopCollapsibleSidebar(QWidget *child, int width, QWidget *parent = nullptr);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    double factor() const { return _factor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(int(_width * _factor), 0); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void apply(double factor);
    QWidget *_child;
    int _width;
    bool _collapsed = false;
    double _factor = 1;
    QPointer<QVariantAnimation> _anim;
};

// The 40 x 40 button that pane headers place to collapse or show the side panels.
class DesktopSidebarToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DesktopSidebarToggleButton(QWidget *parent = nullptr);
    void setCollapsed(bool collapsed);
    bool collapsed() const { return _collapsed; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool _collapsed = false;
};

} // namespace vel::shell
