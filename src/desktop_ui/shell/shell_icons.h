#pragma once

// The line drawings of the desktop shell (sidebar, profile menu, update button, sidebar toggle),
// kept as SVG text in the program and painted in one colour, as every tinted icon is.

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace vel::shell {

// Known names: plus, tasks, calendar, boards, user, search, target, profile, update, show, hide,
// gear, chart, sync, logout, logo, mail, lock, eye_show, eye_hide, check, back.
bool hasShellIcon(const QString &name);
QPixmap shellIcon(const QString &name, QSize size, QColor tint, qreal dpr = 1.0);
void paintShellIcon(QPainter &p, const QRectF &rect, const QString &name, QSize size, QColor tint);

} // namespace vel::shell
