#pragma once

// Small views the board screens share: a person's avatar, a square icon button, texts in the
// kit's fonts and a thin line.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLayout;
class QWidget;

class QPainter;

namespace vel::boards_ui {

// The initial of a person: the first letter of the name, else of the e-mail, "?" for neither.
QString avatarLetter(const QString &name, const QString &email);
// The initial on a tinted disc inset 1.5 in `square`; discRing: the disc's own orange edge.
void paintInitialAvatar(QPainter &p, const QRectF &square, const QString &letter, double radius, bool discRing = false);
// The orange ring 1.5 wide over an avatar of the size of `square` (the user is looking at a card).
void paintAvatarRing(QPainter &p, const QRectF &square);

// The person's picture when the application draws avatars, else the initial on a tinted disc;
// ring: an orange ring 1.5 wide drawn over the picture (the user is looking at a card).
QWidget *personAvatar(const QString &uid, const QString &email, const QString &name, double radius, QWidget *parent,
                      bool ring = false);
QAbstractButton *iconButton(const QString &icon, const QString &objectName, int size, std::optional<QColor> tint,
                            QWidget *parent);
// The icon and the tint of a button made by iconButton (none: the text colour).
void setButtonIcon(QAbstractButton *button, const QString &icon);
void setButtonTint(QAbstractButton *button, std::optional<QColor> tint);
std::optional<QColor> buttonTint(const QAbstractButton *button);
QString buttonIcon(const QAbstractButton *button);
QLabel *textLabel(const QString &text, double pixelSize, int weight, QColor color, QWidget *parent,
                  const QString &objectName = {});
// The same label whose colour is asked again whenever the look changes (light, dark).
QLabel *themedLabel(const QString &text, double pixelSize, int weight, std::function<QColor()> color, QWidget *parent,
                    const QString &objectName = {});
// Runs restyle now and again whenever the look changes while the widget lives: for colours a
// widget's own style sheet holds (the window's sheet and palette follow the look by themselves).
void followLook(QWidget *widget, std::function<void()> restyle);
QWidget *thinLine(QWidget *parent);
// Empties a layout: its widgets (also those of nested layouts) go, the layout stays.
void clearLayout(QLayout *layout);
QString cssColor(const QColor &c);

} // namespace vel::boards_ui
