#pragma once

// Small pieces the employees page and its dialogs share: texts, buttons, the dialog card and
// the fixed-length animations of the invitation and the removal.

#include "core/theme/app_color_role.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace vel::employees {

QString txt(const char *key);
QLabel *textLabel(const QString &text, double px, int weight, AppColorRole role, QWidget *parent,
                  const char *name = nullptr, bool wrap = false);

// A rounded button: filled (background role) or plain text; a spinner replaces the text while busy.
class EmployeesButton : public QAbstractButton {
    Q_OBJECT
public:
    EmployeesButton(const QString &label, std::optional<AppColorRole> background, AppColorRole foreground,
                    QWidget *parent, const char *name = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    void setIconAsset(const QString &asset) { _icon = asset; }
    void setColors(std::optional<AppColorRole> background, AppColorRole foreground);
    void setRadius(double r) { _radius = r; }
    // A list row: the icon and the text from the start (inset by padding), not centred.
    void setAlignStart(int padding) { _startPadding = padding; }
    // A mark at the row's end (a check on the chosen row), tinted by its own role.
    void setTrailingIcon(const QString &asset, int size, AppColorRole role) {
        _trailing = asset;
        _trailingSize = size;
        _trailingRole = role;
        update();
    }
    QString trailingIcon() const { return _trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<AppColorRole> _background;
    AppColorRole _foreground;
    QString _icon;
    double _radius = 8;
    int _startPadding = -1;
    QString _trailing;
    int _trailingSize = 0;
    AppColorRole _trailingRole = AppColorRole::iconPrimaryOrange500;
    bool _busy = false;
    double _spin = 0;
    QVariantAnimation *_spinner = nullptr;
};

// The popup showing this dialog takes its new height whenever the dialog's layout changes (an
// error line shown or hidden under a field).
void followContentHeight(QWidget *dialog);

// A square icon button (24 px icon unless told).
QAbstractButton *iconButton(const QString &asset, int box, int icon, QWidget *parent, const char *name,
                            const QString &tooltip = {});

// The rounded card of the employees dialogs (surface colour).
class EmployeesCard : public QWidget {
    Q_OBJECT
public:
    EmployeesCard(double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double _radius;
};

// A drawing of our own that plays once over a fixed length (ms): the removal's bin and the
// invitation's new member.
class OneShotAnimation : public QWidget {
    Q_OBJECT
public:
    enum class Kind { deleteBin, newMember };
    OneShotAnimation(Kind kind, QSize size, int durationMs, QWidget *parent = nullptr);
    // Plays from the start (again from the start while it runs).
    void play();
    bool isRunning() const;
    double progress() const { return _t; }
    int durationMs() const { return _duration; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind _kind;
    QSize _size;
    int _duration;
    double _t = 0;
    QVariantAnimation *_animation;
};

} // namespace vel::employees
